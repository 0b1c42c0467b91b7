// main returns while a non-daemon thread still works: the VM must wait for it.
public class NonDaemon {
  public static void main(String[] args) {
    Thread worker = new Thread(() -> {
      try {
        Thread.sleep(400);
      } catch (InterruptedException e) {
        return;
      }
      System.out.println("worker finished");
    });
    worker.setDaemon(false);
    worker.start();
    System.out.println("main returned");
  }
}
