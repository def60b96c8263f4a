package quon.testhost;

import java.util.ArrayList;
import java.util.List;

/** What the host classes received, in order, for the tests to read back. */
final class Recorder {
    private static final List<String> received = new ArrayList<>();

    private Recorder() {}

    static synchronized void add(String entry) {
        received.add(entry);
    }

    /** Everything recorded since the last call, one entry a line. */
    static synchronized String take() {
        String all = String.join("\n", received);
        received.clear();
        return all;
    }
}
