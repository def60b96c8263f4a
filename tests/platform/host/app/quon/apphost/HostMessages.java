package quon.apphost;

/** The way back into the app, registered by the native host when it starts. */
public final class HostMessages {
    private HostMessages() {}

    public static native void post(String objectName, String text);
}
