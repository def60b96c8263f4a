package quon.apphost;

/** The app's activity class, reachable only through the app's class loader. */
public final class MainActivity {
    private MainActivity() {}

    public static String Echo(String text) {
        HostMessages.post("Receiver", "back:" + text);
        return "echo:" + text;
    }
}
