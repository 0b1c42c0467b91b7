// Has a main(String[]), but not a static one.
public class NoMain {
  public void main(String[] args) {
    System.out.println("instance main must not run");
  }
}
