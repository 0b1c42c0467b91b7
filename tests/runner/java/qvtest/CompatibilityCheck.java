package qvtest;

/** The updater's JRE-compatibility class: 72 tells the runner the JRE will do. */
public final class CompatibilityCheck {
  private CompatibilityCheck() {}

  public static void main(String[] args) {
    String code = System.getenv("QV_TEST_COMPAT_EXIT");
    System.exit(code == null || code.isEmpty() ? 72 : Integer.parseInt(code));
  }
}
