package quon.testhost;

/** The test host's activity class: the framework's calls, recorded; ads and login answer later. */
public final class MainActivity {
    private static volatile String notchHeight = "88";

    private MainActivity() {}

    public static void CopyText(String text) {
        Recorder.add("CopyText(" + text + ")");
    }

    public static void GoToAppSetting() {
        Recorder.add("GoToAppSetting()");
    }

    public static String GetIPhoneNotchScreenHeight() {
        return notchHeight;
    }

    public static void SetNotchHeight(String height) {
        notchHeight = height;
    }

    public static void ShowAd() {
        Recorder.add("ShowAd()");
        answerLater("CYomiraAdSDK", "adClosed|reward=1");
    }

    public static void Login() {
        Recorder.add("Login()");
        answerLater("CYomiraLoginSDK", "uid=1001;token=t0k3n;玩家\uD83D\uDE00");
    }

    public static void Logout() {
        Recorder.add("Logout()");
        answerLater("CYomiraLoginSDK", "logout");
    }

    /** Posts text to an object right away, from the calling thread. */
    public static void PostNow(String objectAndText) {
        int bar = objectAndText.indexOf('|');
        HostMessages.post(objectAndText.substring(0, bar), objectAndText.substring(bar + 1));
    }

    public static String Echo(String text) {
        return text;
    }

    /** The UTF-16 code units of the text, as hexadecimal numbers. */
    public static String Units(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            if (i > 0) out.append(' ');
            out.append(Integer.toHexString(text.charAt(i)));
        }
        return out.toString();
    }

    /** A text with a character beyond the basic plane and an unpaired surrogate. */
    public static String Special() {
        return "中\uD83D\uDE00\uD800x";
    }

    public static String Nothing() {
        return null;
    }

    public static void Fail(String message) {
        throw new IllegalStateException(message);
    }

    public static String ThreadName() {
        Thread t = Thread.currentThread();
        return t.getName() + "#" + t.getId();
    }

    /** What the host classes received since the last call. */
    public static String Received() {
        return Recorder.take();
    }

    private static void answerLater(String objectName, String text) {
        Thread answer = new Thread(() -> {
            try {
                Thread.sleep(20);
            } catch (InterruptedException e) {
                return;
            }
            HostMessages.post(objectName, text);
        }, "host-answer");
        answer.setDaemon(true);
        answer.start();
    }
}
