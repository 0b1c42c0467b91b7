package qvtest;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;

/**
 * The test updater: records what the runner handed over and exits.
 *
 * It copies the JVM's own command line (/proc/self/cmdline, so the program
 * path and every JVM option are seen exactly as the runner spawned them), its
 * environment (/proc/self/environ) and the launch properties file (its path
 * is the first argument) next to the file named by QV_TEST_RECORD, and, since
 * an in-process start shares the runner's command line, its own arguments
 * (".args", each ended by a 0 byte) and its largest heap in bytes
 * (".maxheap"). Each file appears atomically: the test waits for the
 * properties copy, which is moved into place last.
 */
public final class RecordingGu {
  private RecordingGu() {}

  public static void main(String[] args) throws IOException {
    String record = System.getenv("QV_TEST_RECORD");
    if (record == null || record.isEmpty()) {
      System.out.println("RecordingGu: QV_TEST_RECORD not set; arguments: " + String.join(" ", args));
      return;
    }
    byte[] cmdline = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
    byte[] props = args.length > 0 ? Files.readAllBytes(Paths.get(args[0])) : new byte[0];
    publish(Paths.get(record + ".cmdline"), cmdline);
    publish(Paths.get(record + ".environ"), Files.readAllBytes(Paths.get("/proc/self/environ")));
    StringBuilder arguments = new StringBuilder();
    for (String arg : args) arguments.append(arg).append('\0');
    publish(Paths.get(record + ".args"), arguments.toString().getBytes(StandardCharsets.UTF_8));
    publish(Paths.get(record + ".maxheap"),
        Long.toString(Runtime.getRuntime().maxMemory()).getBytes(StandardCharsets.UTF_8));
    publish(Paths.get(record + ".props"), props);
    System.out.println("RecordingGu: recorded " + args.length + " arguments");
  }

  private static void publish(Path target, byte[] content) throws IOException {
    Path temp = target.resolveSibling(target.getFileName() + ".tmp");
    Files.write(temp, content);
    Files.move(temp, target, StandardCopyOption.ATOMIC_MOVE, StandardCopyOption.REPLACE_EXISTING);
  }
}
