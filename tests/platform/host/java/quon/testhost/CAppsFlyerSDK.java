package quon.testhost;

/** An event SDK of the test host: records each call. */
public final class CAppsFlyerSDK {
    private CAppsFlyerSDK() {}

    public static void CustomEvent(String text) {
        Recorder.add("CAppsFlyerSDK.CustomEvent(" + text + ")");
    }

    public static void RegisterComplete(String text) {
        Recorder.add("CAppsFlyerSDK.RegisterComplete(" + text + ")");
    }

    public static void LoginEvent(String text) {
        Recorder.add("CAppsFlyerSDK.LoginEvent(" + text + ")");
    }

    public static void GuideComplete(String text) {
        Recorder.add("CAppsFlyerSDK.GuideComplete(" + text + ")");
    }

    public static void AdView(String text) {
        Recorder.add("CAppsFlyerSDK.AdView(" + text + ")");
    }

    public static void Purchase(String text) {
        Recorder.add("CAppsFlyerSDK.Purchase(" + text + ")");
    }
}
