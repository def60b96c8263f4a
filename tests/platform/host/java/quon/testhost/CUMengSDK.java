package quon.testhost;

/** An event SDK of the test host: records each call. */
public final class CUMengSDK {
    private CUMengSDK() {}

    public static void CustomEvent(String text) {
        Recorder.add("CUMengSDK.CustomEvent(" + text + ")");
    }

    public static void StartLevel(String text) {
        Recorder.add("CUMengSDK.StartLevel(" + text + ")");
    }

    public static void FinishLevel(String text) {
        Recorder.add("CUMengSDK.FinishLevel(" + text + ")");
    }

    public static void FailLevel(String text) {
        Recorder.add("CUMengSDK.FailLevel(" + text + ")");
    }
}
