#ifndef LORANDIX_POISSON_FUNCTIONDATA_H
#define LORANDIX_POISSON_FUNCTIONDATA_H

/**
 * FunctionData: the one-dimensional basis of the reconstruction and the tables
 * built from it.
 *
 * Every node of a complete binary tree of depth D over [0, 1] (see BinaryNode)
 * carries one basis function: the base function B scaled to the node's width
 * and moved to its centre. A trivariate basis function of an octree node is
 * the product of the functions selected by its position along x, y and z, so
 * every integral or value the solver and the iso-surface need factors into
 * per-axis entries of these tables:
 * - inner-product tables, one entry per unordered pair of binary-tree nodes
 *   (BinaryNode::SymmetricIndex): the value product, and with dot ratios on
 *   the first- and second-derivative products divided by the value product;
 * - value tables, one entry per basis function and point of the grid
 *   j / 2^(D+1): the function, or its derivative, at that point.
 * Tables are built by the steps that need them and cleared as soon as they are
 * done with, to keep the peak memory of a run low.
 */

#include "BinaryNode.h"
#include "PPolynomial.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace poisson
{
template <int Degree, class Real>
class FunctionData
{
public:
  /** Flags of the inner-product tables. */
  enum
  {
    DOT_FLAG = 1,
    D_DOT_FLAG = 2,
    D2_DOT_FLAG = 4
  };
  /** Flags of the value tables. */
  enum
  {
    VALUE_FLAG = 1,
    D_VALUE_FLAG = 2
  };
  /** Scalings of the base function. */
  enum
  {
    NORMALIZE_VALUE = 0,
    NORMALIZE_INTEGRAL = 1,
    NORMALIZE_L2 = 2
  };

  int useDotRatios = 1;
  int normalize = NORMALIZE_VALUE;
  int depth = 0;
  int res = 0;
  int res2 = 0;
  std::vector<Real> dotTable;
  std::vector<Real> dDotTable;
  std::vector<Real> d2DotTable;
  std::vector<Real> valueTables;
  std::vector<Real> dValueTables;
  PPolynomial<Degree> baseFunction;
  PPolynomial<Degree - 1> dBaseFunction;
  std::vector<PPolynomial<Degree + 1>> baseFunctions;

  FunctionData() = default;
  FunctionData(const FunctionData&) = delete;
  FunctionData& operator=(const FunctionData&) = delete;
  virtual ~FunctionData() = default;

  /** Builds the inner-product tables named by the flags (DOT_FLAG etc.). */
  virtual void setDotTables(int flags);
  virtual void clearDotTables(int flags);

  /**
   * Builds the value tables named by the flags; values come from the basis
   * averaged over valueSmooth, derivatives from the derivatives averaged over
   * normalSmooth (no averaging for a radius of 0).
   */
  virtual void setValueTables(int flags, double valueSmooth, double normalSmooth);
  virtual void setValueTables(int flags, double smooth)
  {
    this->setValueTables(flags, smooth, smooth);
  }
  virtual void clearValueTables();

  /**
   * Sets up the basis of depth maxDepth from the function F, scaled as the
   * normalisation says (value 1 at 0, unit integral or unit L2 norm).
   */
  void set(int maxDepth, const PPolynomial<Degree>& F, int normalization, int dotRatios);

  /** Integrals of products of two basis functions given by centre and width. */
  double dotProduct(double center1, double width1, double center2, double width2) const;
  double dDotProduct(double center1, double width1, double center2, double width2) const;
  double d2DotProduct(double center1, double width1, double center2, double width2) const;

private:
  /** Half-width of the support of B. */
  double supportRadius() const { return std::fabs(this->baseFunction.polys.front().start); }

  /** Value and derivative tables of basis function i. */
  void setValuesOf(int i, int flags, double valueSmooth, double normalSmooth);
};

template <int Degree, class Real>
void FunctionData<Degree, Real>::set(
  int maxDepth, const PPolynomial<Degree>& F, int normalization, int dotRatios)
{
  this->normalize = normalization;
  this->useDotRatios = dotRatios;
  this->depth = maxDepth;
  this->res = BinaryNode::CumulativeCenterCount(maxDepth);
  this->res2 = BinaryNode::CornerCount(maxDepth + 1);
  switch (normalization)
  {
    case NORMALIZE_INTEGRAL:
      this->baseFunction = F / F.integral(F.polys.front().start, F.polys.back().start);
      break;
    case NORMALIZE_L2:
      this->baseFunction =
        F / std::sqrt((F * F).integral(F.polys.front().start, F.polys.back().start));
      break;
    default:
      this->baseFunction = F / F(0);
      break;
  }
  this->dBaseFunction = this->baseFunction.derivative();
  this->baseFunctions.assign(this->res, PPolynomial<Degree + 1>());
  for (int i = 0; i < this->res; ++i)
  {
    double center;
    double width;
    BinaryNode::CenterAndWidth(i, center, width);
    this->baseFunctions[i] = this->baseFunction.scale(width).shift(center);
  }
}

template <int Degree, class Real>
void FunctionData<Degree, Real>::setDotTables(int flags)
{
  this->clearDotTables(flags);
  const std::size_t size = static_cast<std::size_t>(this->res) * (this->res + 1) / 2;
  if (flags & DOT_FLAG)
  {
    this->dotTable.assign(size, 0);
  }
  if (flags & D_DOT_FLAG)
  {
    this->dDotTable.assign(size, 0);
  }
  if (flags & D2_DOT_FLAG)
  {
    this->d2DotTable.assign(size, 0);
  }
  const double start = this->baseFunction.polys.front().start;
  const double end = this->baseFunction.polys.back().start;
  for (int i = 0; i < this->res; ++i)
  {
    double c1;
    double w1;
    BinaryNode::CenterAndWidth(i, c1, w1);
    for (int j = 0; j <= i; ++j)
    {
      double c2;
      double w2;
      BinaryNode::CenterAndWidth(j, c2, w2);
      if (std::max(start * w1 + c1, start * w2 + c2) >= std::min(end * w1 + c1, end * w2 + c2))
      {
        continue;
      }
      const double dot = this->dotProduct(c1, w1, c2, w2);
      if (std::fabs(dot) < 1e-15)
      {
        continue;
      }
      bool swapped;
      const int index = BinaryNode::SymmetricIndex(i, j, swapped);
      if (flags & DOT_FLAG)
      {
        this->dotTable[index] = static_cast<Real>(dot);
      }
      // Ratios let a trivariate product be the product of the value entries
      // times a sum of ratio entries.
      if (flags & D_DOT_FLAG)
      {
        const double dDot = this->dDotProduct(c1, w1, c2, w2);
        this->dDotTable[index] = static_cast<Real>(this->useDotRatios ? -dDot / dot : dDot);
      }
      if (flags & D2_DOT_FLAG)
      {
        const double d2Dot = this->d2DotProduct(c1, w1, c2, w2);
        this->d2DotTable[index] = static_cast<Real>(this->useDotRatios ? d2Dot / dot : d2Dot);
      }
    }
  }
}

template <int Degree, class Real>
void FunctionData<Degree, Real>::clearDotTables(int flags)
{
  if (flags & DOT_FLAG)
  {
    std::vector<Real>().swap(this->dotTable);
  }
  if (flags & D_DOT_FLAG)
  {
    std::vector<Real>().swap(this->dDotTable);
  }
  if (flags & D2_DOT_FLAG)
  {
    std::vector<Real>().swap(this->d2DotTable);
  }
}

template <int Degree, class Real>
void FunctionData<Degree, Real>::setValueTables(int flags, double valueSmooth, double normalSmooth)
{
  this->clearValueTables();
  const std::size_t size = static_cast<std::size_t>(this->res) * this->res2;
  if (flags & VALUE_FLAG)
  {
    this->valueTables.assign(size, 0);
  }
  if (flags & D_VALUE_FLAG)
  {
    this->dValueTables.assign(size, 0);
  }
  for (int i = 0; i < this->res; ++i)
  {
    this->setValuesOf(i, flags, valueSmooth, normalSmooth);
  }
}

template <int Degree, class Real>
void FunctionData<Degree, Real>::setValuesOf(
  int i, int flags, double valueSmooth, double normalSmooth)
{
  const double spacing = 1.0 / (this->res2 - 1);
  if (flags & VALUE_FLAG)
  {
    const PPolynomial<Degree + 2> function = valueSmooth > 0
      ? this->baseFunctions[i].movingAverage(valueSmooth)
      : PPolynomial<Degree + 2>(this->baseFunctions[i]);
    for (int j = 0; j < this->res2; ++j)
    {
      this->valueTables[static_cast<std::size_t>(j) * this->res + i] =
        static_cast<Real>(function(j * spacing));
    }
  }
  if (flags & D_VALUE_FLAG)
  {
    const PPolynomial<Degree> derivative = this->baseFunctions[i].derivative();
    const PPolynomial<Degree + 1> function = normalSmooth > 0
      ? derivative.movingAverage(normalSmooth)
      : PPolynomial<Degree + 1>(derivative);
    for (int j = 0; j < this->res2; ++j)
    {
      this->dValueTables[static_cast<std::size_t>(j) * this->res + i] =
        static_cast<Real>(function(j * spacing));
    }
  }
}

template <int Degree, class Real>
void FunctionData<Degree, Real>::clearValueTables()
{
  std::vector<Real>().swap(this->valueTables);
  std::vector<Real>().swap(this->dValueTables);
}

template <int Degree, class Real>
double FunctionData<Degree, Real>::dotProduct(
  double center1, double width1, double center2, double width2) const
{
  const double r = this->supportRadius();
  const PPolynomial<Degree> other =
    this->baseFunction.scale(width2 / width1).shift((center2 - center1) / width1);
  return width1 * (this->baseFunction * other).integral(-2 * r, 2 * r);
}

template <int Degree, class Real>
double FunctionData<Degree, Real>::dDotProduct(
  double center1, double width1, double center2, double width2) const
{
  const double r = this->supportRadius();
  const PPolynomial<Degree> other =
    this->baseFunction.scale(width2 / width1).shift((center2 - center1) / width1);
  return (this->dBaseFunction * other).integral(-2 * r, 2 * r);
}

template <int Degree, class Real>
double FunctionData<Degree, Real>::d2DotProduct(
  double center1, double width1, double center2, double width2) const
{
  const double r = this->supportRadius();
  const PPolynomial<Degree - 1> other =
    this->dBaseFunction.scale(width2 / width1).shift((center2 - center1) / width1);
  return (this->dBaseFunction * other).integral(-2 * r, 2 * r) / width2;
}
}

#endif
