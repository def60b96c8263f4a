package quon.entrytest;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/** What the phone's activity does: load the host library, then let the game call the host. */
public final class LoadHost {
    private LoadHost() {}

    /**
     * Loads the library on a thread whose context class loader is the app's (a loader of its own
     * over appClasses, which the VM's class path does not hold), then runs the round trip.
     */
    public static String run(String appClasses, String library) throws Exception {
        final String[] result = {"the round trip did not run"};
        try (URLClassLoader app = new URLClassLoader(new URL[] {new File(appClasses).toURI().toURL()},
                ClassLoader.getSystemClassLoader())) {
            Thread main = new Thread(() -> {
                System.loadLibrary(library);
                result[0] = roundTrip();
            });
            main.setContextClassLoader(app);
            main.start();
            main.join();
        }
        return result[0];
    }

    /** The native side: a host call into the app's classes and the message they send back. */
    private static native String roundTrip();
}
