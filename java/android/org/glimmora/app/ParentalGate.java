// The parental gate in front of every link out of the game: a grown-up types the answer to a
// multiplication of two single digits from 4 to 9. Tapping cannot pass it: the answer has to be
// typed, it is two digits long and it changes every time; a wrong answer or a cancel closes the
// gate and nothing opens.
package org.glimmora.app;

import android.app.Activity;
import android.app.AlertDialog;
import android.text.InputType;
import android.view.WindowManager;
import android.widget.EditText;

import java.security.SecureRandom;
import java.util.Random;

final class ParentalGate {
    private static final Random random = new SecureRandom();

    private ParentalGate() {}

    /** Asks on the UI thread; runs {@code passed} there only after a right answer. */
    static void ask(Activity activity, final Runnable passed) {
        final Question question = Question.pick(random);
        final EditText answer = new EditText(activity);
        answer.setInputType(InputType.TYPE_CLASS_NUMBER);
        answer.setSingleLine();
        AlertDialog dialog = new AlertDialog.Builder(activity)
                .setTitle("For grown-ups")
                .setMessage("To go on, type the answer: " + question.prompt())
                .setView(answer)
                .setPositiveButton("OK", (d, which) -> {
                    if (question.accepts(answer.getText().toString())) passed.run();
                })
                .setNegativeButton("Cancel", null)
                .create();
        dialog.setCanceledOnTouchOutside(false);
        dialog.getWindow().setSoftInputMode(WindowManager.LayoutParams.SOFT_INPUT_STATE_VISIBLE);
        dialog.show();
    }

    /** One question of the gate: plain Java, so that it is tested on the desktop. */
    static final class Question {
        static final int LOWEST = 4;
        static final int HIGHEST = 9;

        final int left;
        final int right;

        Question(int left, int right) {
            this.left = left;
            this.right = right;
        }

        static Question pick(Random random) {
            int span = HIGHEST - LOWEST + 1;
            return new Question(LOWEST + random.nextInt(span), LOWEST + random.nextInt(span));
        }

        String prompt() {
            return left + " \u00d7 " + right + " = ?";
        }

        /**
         * The typed text passes only as the exact product, blanks around it allowed. Any script's
         * decimal digits count: a number keyboard may type the device language's own.
         */
        boolean accepts(String typed) {
            if (typed == null) return false;
            String t = typed.trim();
            if (t.isEmpty() || t.length() > 3) return false;
            int value = 0;
            for (int i = 0; i < t.length(); i++) {
                int digit = Character.digit(t.charAt(i), 10);
                if (digit < 0) return false;
                value = value * 10 + digit;
            }
            return value == left * right;
        }
    }
}
