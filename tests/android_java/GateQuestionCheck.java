// Checks the parental gate's questions on the desktop JVM: which typed answers pass, and that
// every question it picks needs a two-digit answer. Exits 1 on the first wrong case.
package org.glimmora.app;

import java.util.Random;

public final class GateQuestionCheck {
    private static int failures;

    private static void expect(boolean ok, String what) {
        if (!ok) {
            System.out.println("FAIL: " + what);
            failures++;
        }
    }

    public static void main(String[] args) {
        ParentalGate.Question q = new ParentalGate.Question(7, 8);
        Object[][] typed = {
            {"56", true}, {" 56 ", true}, {"056", true},
            {"", false}, {"   ", false}, {null, false}, {"5", false}, {"65", false}, {"57", false},
            {"-56", false}, {"+56", false}, {"56.0", false}, {"5 6", false}, {"0056", false},
            {"99999999999999999999", false}, {"7*8", false}, {"\u0665\u0666", true}, {"\u0665\u0667", false},
        };
        for (Object[] c : typed) {
            String text = (String) c[0];
            expect(q.accepts(text) == (Boolean) c[1], "7 x 8 with \"" + text + "\" should " + (((Boolean) c[1]) ? "pass" : "fail"));
        }
        expect(q.prompt().equals("7 \u00d7 8 = ?"), "prompt is \"" + q.prompt() + "\"");

        // Every factor from 4 to 9 comes up, and no question has a one-digit answer.
        boolean[] seen = new boolean[10];
        Random random = new Random(12345);
        for (int i = 0; i < 2000; i++) {
            ParentalGate.Question p = ParentalGate.Question.pick(random);
            expect(p.left >= 4 && p.left <= 9 && p.right >= 4 && p.right <= 9, "factors " + p.left + ", " + p.right);
            expect(p.left * p.right >= 10, "one-digit answer " + p.left * p.right);
            expect(p.accepts(Integer.toString(p.left * p.right)), "its own answer passes " + p.prompt());
            seen[p.left] = true;
            seen[p.right] = true;
        }
        for (int f = 4; f <= 9; f++) expect(seen[f], "factor " + f + " never picked");
        System.out.println(failures == 0 ? "gate questions: ok" : failures + " failures");
        System.exit(failures == 0 ? 0 : 1);
    }
}
