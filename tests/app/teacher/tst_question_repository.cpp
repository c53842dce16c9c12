// Returns 0 through main's implicit return, running no other code.
int main(){}
