// The headers under test are compiled in the generated units beside this
// file; this one only gives the test a program to run.
int main()
{
    return 0;
}
