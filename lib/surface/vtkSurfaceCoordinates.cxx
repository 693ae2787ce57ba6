// Changes of the coordinates of vtkSurface as a whole: noise, rescaling into
// the unit box, and quantization to a grid with its undoing.

#include "vtkSurface.h"

#include "Messages.h"

#include <vtkMath.h>

#include <algorithm>
#include <cmath>

// Moves each coordinate by a uniform amount within plus or minus amplitude times the bounding-box
// diagonal; amplitude 0.01 on a diagonal of 10 gives at most ±0.1. The fixed seed makes the noise
// the same on every call.
void vtkSurface::AddNoise(double amplitude)
{
  const double diagonal = this->GetBoundingBoxDiagonalLength();
  vtkMath::RandomSeed(10);
  vtkMath::RandomSeed(10);
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (double& coordinate : p)
    {
      coordinate += (vtkMath::Random() - 0.5) * 2.0 * diagonal * amplitude;
    }
    this->SetPointCoordinates(v, p);
  }
  // Marks the points as changed so that later bound computations see the new positions.
  this->GetPoints()->Modified();
}

// Uniform scaling: the largest extent becomes 1, and every axis starts at -0.5. For x in [2, 6]
// and y in [0, 2], the largest extent is 4, so x maps to [-0.5, 0.5] and y to [-0.5, 0].
void vtkSurface::RescaleCoordinates()
{
  double low[3] = { 1e300, 1e300, 1e300 };
  double high[3] = { -1e300, -1e300, -1e300 };
  const vtkIdType numberOfVertices = this->GetNumberOfPoints();
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      low[c] = std::min(low[c], p[c]);
      high[c] = std::max(high[c], p[c]);
    }
  }
  double largest = 0.0;
  for (int c = 0; c < 3; ++c)
  {
    largest = std::max(largest, std::max(high[c] - low[c], 0.0));
  }
  for (vtkIdType v = 0; v < numberOfVertices; ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      p[c] = (p[c] - low[c]) / largest - 0.5;
    }
    this->SetPointCoordinates(v, p);
  }
}

// Puts the origin at the minimum corner and scales so the largest extent spans levels - 1. For
// bits = 8 and an extent of 10, the factor is 255/10 = 25.5, so the far side lands on 255. A
// negative bits gives levels = 1 / 2^-bits.
void vtkSurface::QuantizeCoordinates(int bits)
{
  this->ComputeBounds();
  const double* bounds = this->GetBounds();
  lorandix::printMessage("\n");
  const double largest = std::max(std::max(std::max(bounds[1] - bounds[0], 0.0),
                                    bounds[3] - bounds[2]),
    bounds[5] - bounds[4]);
  const double levels = bits >= 0 ? std::ldexp(1.0, bits) : 1.0 / std::ldexp(1.0, -bits);
  this->QuantizationOrigin[0] = bounds[0];
  this->QuantizationOrigin[1] = bounds[2];
  this->QuantizationOrigin[2] = bounds[4];
  // The factor and origin are stored so that UnQuantizeCoordinates and SetScalingFactors(model)
  // can reuse them.
  this->ScaleFactor = (levels - 1.0) / largest;
  this->QuantizeWithCurrentFactors();
  this->Modified();
}

void vtkSurface::QuantizeCoordinates(double factor, double x, double y, double z)
{
  this->SetScalingFactors(factor, x, y, z);
  this->QuantizeWithCurrentFactors();
}

void vtkSurface::QuantizeCoordinatesLike(vtkSurface* model)
{
  this->SetScalingFactors(model);
  this->QuantizeWithCurrentFactors();
}

void vtkSurface::QuantizeWithCurrentFactors()
{
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      // floor(x + 0.5) rounds to the nearest grid step, with halves going up. The stored origin
      // and factor must be set before this runs.
      p[c] = std::floor((p[c] - this->QuantizationOrigin[c]) * this->ScaleFactor + 0.5);
    }
    this->SetPointCoordinates(v, p);
  }
}

void vtkSurface::UnQuantizeCoordinates()
{
  for (vtkIdType v = 0; v < this->GetNumberOfPoints(); ++v)
  {
    double p[3];
    this->GetPointCoordinates(v, p);
    for (int c = 0; c < 3; ++c)
    {
      // Inverts the quantization only up to its rounding: each coordinate may differ by up to 0.5
      // / ScaleFactor from its value before quantizing.
      p[c] = p[c] / this->ScaleFactor + this->QuantizationOrigin[c];
    }
    this->SetPointCoordinates(v, p);
  }
}

void vtkSurface::GetScalingFactors(double& factor, double& x, double& y, double& z)
{
  factor = this->ScaleFactor;
  x = this->QuantizationOrigin[0];
  y = this->QuantizationOrigin[1];
  z = this->QuantizationOrigin[2];
}

void vtkSurface::SetScalingFactors(double factor, double x, double y, double z)
{
  this->ScaleFactor = factor;
  this->QuantizationOrigin[0] = x;
  this->QuantizationOrigin[1] = y;
  this->QuantizationOrigin[2] = z;
}

// Copies another surface's grid, so that both meshes quantize onto the same lattice.
void vtkSurface::SetScalingFactors(vtkSurface* model)
{
  double factor;
  double x;
  double y;
  double z;
  model->GetScalingFactors(factor, x, y, z);
  this->SetScalingFactors(factor, x, y, z);
}
