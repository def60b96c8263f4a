package quon.bench;

/** The host class of the JNI benchmark: a string in, the same string out. */
public final class BenchHost {
    private BenchHost() {}

    public static String Echo(String text) {
        return text;
    }
}
