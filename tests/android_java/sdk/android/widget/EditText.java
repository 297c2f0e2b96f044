package android.widget;
import android.content.Context;
public class EditText extends TextView {
    public EditText(Context context) { super(context); throw new RuntimeException("Stub!"); }
    public android.text.Editable getText() { throw new RuntimeException("Stub!"); }
}
