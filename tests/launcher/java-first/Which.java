public class Which {
  public static void main(String[] args) {
    System.out.println("which=first");
  }
}
