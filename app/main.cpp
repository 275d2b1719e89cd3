// Process entry of qz (filled in by the program-entry work).
int main() { return 0; }
