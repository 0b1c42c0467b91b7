package qvtest;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.security.MessageDigest;
import java.util.zip.CRC32;
import java.util.zip.Deflater;

/**
 * A JVM that keeps running from its runtime folder while another run
 * installs: it writes its process ID to the file named by its first argument,
 * then keeps loading classes and calling native code of the runtime until
 * the file named by its second argument appears, and exits with 0.
 */
public final class Lingers {
  private Lingers() {}

  private static final String[] CLASSES = {
    "java.util.concurrent.ConcurrentSkipListMap", "java.util.regex.Pattern", "java.text.SimpleDateFormat",
    "java.time.ZonedDateTime", "java.util.stream.Collectors", "java.net.URI", "java.nio.channels.FileChannel",
    "java.security.KeyPairGenerator", "java.util.zip.ZipFile", "java.lang.invoke.MethodHandles",
  };

  public static void main(String[] args) throws Exception {
    Path ready = Paths.get(args[0]);
    Path go = Paths.get(args[1]);
    Path partial = Paths.get(args[0] + ".partial");
    Files.write(partial, Long.toString(ProcessHandle.current().pid()).getBytes());
    Files.move(partial, ready);
    byte[] data = new byte[1 << 16];
    long rounds = 0;
    while (!Files.exists(go)) {
      for (String name : CLASSES) Class.forName(name);
      Deflater deflater = new Deflater();
      deflater.setInput(data);
      deflater.finish();
      deflater.deflate(new byte[1 << 17]);
      deflater.end();
      CRC32 crc = new CRC32();
      crc.update(data);
      MessageDigest.getInstance("SHA-256").digest(data);
      data[(int) (rounds++ % data.length)] = (byte) crc.getValue();
      Thread.sleep(2);
    }
    System.out.println("Lingers: " + rounds + " rounds");
  }
}
