#ifndef LORANDIX_VTKMYMINIMALSTANDARDRANDOMSEQUENCE_H
#define LORANDIX_VTKMYMINIMALSTANDARDRANDOMSEQUENCE_H

/**
 * vtkMyMinimalStandardRandomSequence: the Park-Miller "minimal standard"
 * pseudo-random sequence, seed' = 16807 * seed mod (2^31 - 1).
 *
 * The product is formed with Schrage's factorisation, so every step stays
 * within 32-bit integers and the sequence is the same on every platform.
 * GetValue maps the seed to (0, 1). A new sequence starts from seed 1, so its
 * first Next() gives 16807.
 */

#include "lorandix_export.h"

#include <vtkObject.h>

class LORANDIX_EXPORT vtkMyMinimalStandardRandomSequence : public vtkObject
{
public:
  static vtkMyMinimalStandardRandomSequence* New();
  vtkTypeMacro(vtkMyMinimalStandardRandomSequence, vtkObject);
  void PrintSelf(ostream& os, vtkIndent indent) override;

  /** The current value, Seed / (2^31 - 1), in (0, 1); does not advance. */
  virtual double GetValue();

  /** Advances the sequence by one step. */
  virtual void Next();

  /** The current value mapped linearly onto [a, b); a when a equals b. */
  virtual double GetRangeValue(double rangeMin, double rangeMax);

  /**
   * Sets the seed without advancing: values below 1 are shifted up by
   * 2^31 - 2 and 2^31 - 1 becomes 1, so the seed stays inside the cycle.
   */
  void SetSeedOnly(int seed);

  /**
   * SetSeedOnly, then three steps, so that close seeds do not give close
   * first values.
   */
  void SetSeed(int seed);

  int GetSeed() { return this->Seed; }

protected:
  vtkMyMinimalStandardRandomSequence() = default;
  ~vtkMyMinimalStandardRandomSequence() override = default;

  int Seed = 1;

private:
  vtkMyMinimalStandardRandomSequence(const vtkMyMinimalStandardRandomSequence&) = delete;
  void operator=(const vtkMyMinimalStandardRandomSequence&) = delete;
};

#endif
