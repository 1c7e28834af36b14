// STUB: the new-installation tool.
int main() { return 1; }
