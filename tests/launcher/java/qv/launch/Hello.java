package qv.launch;

public class Hello {
  public static void main(String[] args) {
    System.out.println("hello from qv.launch.Hello");
  }
}
