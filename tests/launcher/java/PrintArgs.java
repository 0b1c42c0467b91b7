import java.util.TreeMap;

// Prints what the launch handed over: the arguments and the system properties
// a test can set (qv.*) or look at.
public class PrintArgs {
  public static void main(String[] args) {
    System.out.println("args=" + args.length);
    for (int i = 0; i < args.length; i++) {
      System.out.println("arg[" + i + "]=" + args[i] + " len=" + args[i].length());
    }
    System.out.println("prop java.class.path=" + System.getProperty("java.class.path"));
    System.out.println("prop java.home=" + System.getProperty("java.home"));
    TreeMap<String, String> own = new TreeMap<>();
    for (String name : System.getProperties().stringPropertyNames()) {
      if (name.startsWith("qv.")) own.put(name, System.getProperty(name));
    }
    own.forEach((name, value) -> System.out.println("prop " + name + "=" + value));
  }
}
