package quon.testhost;

/** The statistics SDK of the test host: records each event. */
public final class CYomiraEventSDK {
    private CYomiraEventSDK() {}

    public static void CustomEvent(String event) {
        Recorder.add("CYomiraEventSDK.CustomEvent(" + event + ")");
    }
}
