// Exits with 0 at once, as main without a return does.
int main(){}
