package quon.bench;

/** The way back into the app; the JNI host registers post. */
public final class HostMessages {
    private HostMessages() {}

    public static native void post(String objectName, String text);
}
