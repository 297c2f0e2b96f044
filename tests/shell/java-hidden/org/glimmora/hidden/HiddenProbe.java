// A class outside the VM's class path, reachable only through the loader that BridgeProbe makes:
// it stands in for an app's class that a phone's native threads cannot find by name.
package org.glimmora.hidden;

public final class HiddenProbe {
    public static int calls;

    private HiddenProbe() {}

    public static void ping() {
        calls++;
    }
}
