#include "vtkMyMinimalStandardRandomSequence.h"

#include <vtkObjectFactory.h>

vtkStandardNewMacro(vtkMyMinimalStandardRandomSequence);

namespace
{
// Modulus 2^31 - 1 and multiplier of the sequence, and Schrage's quotient
// and remainder of the modulus by the multiplier.
const int Modulus = 2147483647;
const int Multiplier = 16807;
const int SchrageQuotient = 127773;
const int SchrageRemainder = 2836;
}

void vtkMyMinimalStandardRandomSequence::SetSeedOnly(int seed)
{
  if (seed < 1)
  {
    // Written as seed + (Modulus - 1) so that no intermediate sum overflows.
    this->Seed = seed + (Modulus - 1);
  }
  else if (seed == Modulus)
  {
    this->Seed = 1;
  }
  else
  {
    this->Seed = seed;
  }
}

void vtkMyMinimalStandardRandomSequence::SetSeed(int seed)
{
  this->SetSeedOnly(seed);
  this->Next();
  this->Next();
  this->Next();
}

void vtkMyMinimalStandardRandomSequence::Next()
{
  // Schrage: a * s mod m = a * (s mod q) - r * (s div q), plus m when not
  // positive, where m = a * q + r and r < q keeps both products below m.
  this->Seed =
    Multiplier * (this->Seed % SchrageQuotient) - SchrageRemainder * (this->Seed / SchrageQuotient);
  if (this->Seed <= 0)
  {
    this->Seed += Modulus;
  }
}

double vtkMyMinimalStandardRandomSequence::GetValue()
{
  return static_cast<double>(this->Seed) / Modulus;
}

double vtkMyMinimalStandardRandomSequence::GetRangeValue(double rangeMin, double rangeMax)
{
  if (rangeMin == rangeMax)
  {
    return rangeMin;
  }
  return rangeMin + this->GetValue() * (rangeMax - rangeMin);
}

void vtkMyMinimalStandardRandomSequence::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}
