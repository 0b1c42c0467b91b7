package qvdemo;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;

/**
 * The demo updater: shows what the runner handed over. The first argument is
 * the launch properties file (keys and values separated by 0 bytes, an empty
 * value written as the byte 0x04); the rest come from the launch file and the
 * command line.
 */
public final class DemoGu {
  private DemoGu() {}

  public static void main(String[] args) throws IOException {
    System.out.println("== Demo GU running on " + System.getProperty("java.home"));
    System.out.println("== JVM command line:");
    String cmdline = new String(Files.readAllBytes(Paths.get("/proc/self/cmdline")), StandardCharsets.UTF_8);
    for (String part : cmdline.split("\0")) {
      System.out.println("   " + part);
    }
    if (args.length == 0) {
      System.out.println("== No launch properties file given");
      return;
    }
    System.out.println("== Launch properties from " + args[0] + ":");
    String props = new String(Files.readAllBytes(Paths.get(args[0])), StandardCharsets.UTF_8);
    String[] entries = props.split("\0", -1);
    for (int i = 0; i + 1 < entries.length; i += 2) {
      String value = entries[i + 1].equals("\u0004") ? "" : entries[i + 1];
      if (value.length() > 60) {
        value = value.substring(0, 57) + "...";
      }
      System.out.println("   " + entries[i] + " = " + value);
    }
    System.out.println("== Arguments after the properties file:");
    for (int i = 1; i < args.length; i++) {
      System.out.println("   [" + i + "] " + args[i]);
    }
  }
}
