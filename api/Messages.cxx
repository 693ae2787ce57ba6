#include "Messages.h"

#include <iostream>

namespace lorandix
{
void printMessage(const std::string& text)
{
  std::cout << text << std::flush;
}

void printError(const std::string& text)
{
  std::cerr << text << std::flush;
}
}
