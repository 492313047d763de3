// Entry point; argument parsing arrives with the support library.
int main() { return 1; }
