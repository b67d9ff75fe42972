// placeholder replaced below
int ChildFindAndPost(int, char**) { return 2; }
