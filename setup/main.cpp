/*
 * Hands the arguments to setupMain() and returns its result as exit code.
 */
#include "setupmain.h"

int main(int argc, char** argv)
{
    return setupMain(argc, argv);
}
