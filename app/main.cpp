#include "app/ApplicationWiring.h"

int main(int argc, char** argv)
{
    return vidmira::runApplication(argc, argv);
}
