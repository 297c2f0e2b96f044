// Test double on the Java side of the bridge: records how it was called, can throw, and calls
// the activity's native callbacks from a Java thread of its own.
package org.glimmora.probe;

import java.lang.ref.WeakReference;
import java.lang.reflect.Method;

public final class BridgeProbe {
    public static int calls;
    public static String last = "";

    private BridgeProbe() {}

    public static void ping() {
        calls++;
        last = "ping";
    }

    public static void takeInt(int v) {
        calls++;
        last = "int " + v;
    }

    public static void takeText(String s) {
        calls++;
        last = "text " + s;
    }

    public static void takeBoth(int v, String s) {
        calls++;
        last = "both " + v + " " + s;
    }

    public static void boom() {
        calls++;
        last = "boom";
        throw new IllegalStateException("the probe throws on purpose");
    }

    // The last object handed in (or thrown) by the two methods below, held weakly: once the
    // native caller has let go of every reference to it, a full collection clears it.
    private static WeakReference<Object> held = new WeakReference<>(null);

    public static void holdText(String s) {
        calls++;
        last = "held";
        held = new WeakReference<>(s);
    }

    public static void boomHeld() {
        calls++;
        last = "boom";
        IllegalStateException e = new IllegalStateException("the probe throws on purpose");
        held = new WeakReference<>(e);
        throw e;
    }

    // True when the held object is gone after full collections (the serial collector's
    // System.gc() is a full, stop-the-world one).
    public static boolean heldCollected() {
        for (int i = 0; i < 3 && held.get() != null; i++) System.gc();
        return held.get() == null;
    }

    // Loads class `name` from the folder `dir` through a loader of its own, which FindClass on
    // any thread cannot reach (as an app's loader on a phone, from a thread attached natively).
    public static Class<?> loadHidden(String dir, String name) throws Exception {
        java.net.URL[] where = {new java.io.File(dir).toURI().toURL()};
        return Class.forName(name, true, new java.net.URLClassLoader(where, null));
    }

    // The UTF-16 code units of the text the last takeText call received ("text " cut off).
    public static int[] lastTextUnits() {
        String s = last.startsWith("text ") ? last.substring(5) : "";
        int[] out = new int[s.length()];
        for (int i = 0; i < out.length; i++) out[i] = s.charAt(i);
        return out;
    }

    // Number of threads the VM knows (attached native threads count).
    public static int threadCount() {
        return Thread.getAllStackTraces().size();
    }

    // Calls the static no-argument method `name` of `className` from a new Java thread, `times`
    // times, and returns once that thread has finished.
    public static void callFromJavaThread(String className, String name, int times) throws Exception {
        Method m = Class.forName(className).getMethod(name);
        Throwable[] failure = new Throwable[1];
        Thread t = new Thread(() -> {
            try {
                for (int i = 0; i < times; i++) m.invoke(null);
            } catch (Throwable e) {
                failure[0] = e;
            }
        }, "probe-caller");
        t.start();
        t.join();
        if (failure[0] != null) throw new RuntimeException(failure[0]);
    }
}
