package qvdemo;

/** The demo's JRE-compatibility class: exit code 72 accepts any JRE it runs on. */
public final class DemoCompatibility {
  private DemoCompatibility() {}

  public static void main(String[] args) {
    System.exit(72);
  }
}
