// A library that the tests load and unload, and that nothing else loads.
extern "C" int loadableLibrary()
{
    return 1;
}
