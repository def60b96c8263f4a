package quon.testhost;

/** The way back into the app: the native side registers post when its JNI host starts. */
public final class HostMessages {
    private HostMessages() {}

    /** Sends text to the scene object of that name ("ListenCallBack"); callable from any thread. */
    public static native void post(String objectName, String text);
}
