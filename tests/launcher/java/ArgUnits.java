// Prints each argument as the UTF-16 units Java holds, so two launches can be
// compared exactly whatever the output encoding.
public class ArgUnits {
  public static void main(String[] args) {
    System.out.println("args=" + args.length);
    for (int i = 0; i < args.length; i++) {
      StringBuilder units = new StringBuilder();
      for (int k = 0; k < args[i].length(); k++) units.append(String.format(" %04x", (int) args[i].charAt(k)));
      System.out.println("units[" + i + "]=" + units);
    }
  }
}
