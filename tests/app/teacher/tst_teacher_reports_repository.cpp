// Ends successfully at once: falling off main's end returns 0.
int main(){}
