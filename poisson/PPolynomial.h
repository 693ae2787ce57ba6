#ifndef LORANDIX_POISSON_PPOLYNOMIAL_H
#define LORANDIX_POISSON_PPOLYNOMIAL_H

/**
 * PPolynomial<Degree>: a piecewise polynomial kept as a list of pieces
 * (start, polynomial) sorted by start. Its value at x is the sum of the
 * polynomials of all pieces whose start lies strictly below x, so each piece
 * adds the change of the function at its start. B-splines are built from a
 * box by moving averages, and the basis of the reconstruction by scaling and
 * shifting one B-spline.
 */

#include "Polynomial.h"

#include <algorithm>
#include <vector>

namespace poisson
{
template <int Degree>
struct StartingPolynomial
{
  double start = 0;
  Polynomial<Degree> p;
};

template <int Degree>
class PPolynomial
{
public:
  std::vector<StartingPolynomial<Degree>> polys;

  PPolynomial() = default;

  /** A piecewise polynomial of lower degree, its missing higher coefficients 0. */
  template <int OtherDegree>
  PPolynomial(const PPolynomial<OtherDegree>& other)
  {
    this->polys.reserve(other.polys.size());
    for (const StartingPolynomial<OtherDegree>& piece : other.polys)
    {
      this->polys.push_back({ piece.start, Polynomial<Degree>(piece.p) });
    }
  }

  /** Sorts the pieces by start and merges pieces of equal start by adding them. */
  void set(std::vector<StartingPolynomial<Degree>> pieces)
  {
    std::sort(pieces.begin(), pieces.end(),
      [](const StartingPolynomial<Degree>& a, const StartingPolynomial<Degree>& b)
      { return a.start < b.start; });
    this->polys.clear();
    for (const StartingPolynomial<Degree>& piece : pieces)
    {
      if (!this->polys.empty() && this->polys.back().start == piece.start)
      {
        this->polys.back().p += piece.p;
      }
      else
      {
        this->polys.push_back(piece);
      }
    }
  }

  double operator()(double x) const
  {
    double value = 0;
    for (const StartingPolynomial<Degree>& piece : this->polys)
    {
      if (piece.start >= x)
      {
        break;
      }
      value += piece.p(x);
    }
    return value;
  }

  /** Integral from a to b (negated when a > b). */
  double integral(double a, double b) const
  {
    if (a > b)
    {
      return -this->integral(b, a);
    }
    double sum = 0;
    for (const StartingPolynomial<Degree>& piece : this->polys)
    {
      if (piece.start >= b)
      {
        break;
      }
      sum += piece.p.integral(std::max(piece.start, a), b);
    }
    return sum;
  }

  PPolynomial& operator*=(double s)
  {
    for (StartingPolynomial<Degree>& piece : this->polys)
    {
      piece.p *= s;
    }
    return *this;
  }

  PPolynomial& operator/=(double s)
  {
    for (StartingPolynomial<Degree>& piece : this->polys)
    {
      piece.p /= s;
    }
    return *this;
  }

  PPolynomial operator*(double s) const
  {
    PPolynomial result(*this);
    return result *= s;
  }

  PPolynomial operator/(double s) const
  {
    PPolynomial result(*this);
    return result /= s;
  }

  /** The function x -> f(x / s): pieces stretched by s. */
  PPolynomial scale(double s) const
  {
    PPolynomial result(*this);
    for (StartingPolynomial<Degree>& piece : result.polys)
    {
      piece.start *= s;
      piece.p = piece.p.scale(s);
    }
    return result;
  }

  /** The function x -> f(x - t): pieces moved by t. */
  PPolynomial shift(double t) const
  {
    PPolynomial result(*this);
    for (StartingPolynomial<Degree>& piece : result.polys)
    {
      piece.start += t;
      piece.p = piece.p.shift(t);
    }
    return result;
  }

  PPolynomial<Degree - 1> derivative() const
  {
    PPolynomial<Degree - 1> result;
    result.polys.reserve(this->polys.size());
    for (const StartingPolynomial<Degree>& piece : this->polys)
    {
      result.polys.push_back({ piece.start, piece.p.derivative() });
    }
    return result;
  }

  template <int OtherDegree>
  PPolynomial<Degree + OtherDegree> operator*(const PPolynomial<OtherDegree>& other) const
  {
    std::vector<StartingPolynomial<Degree + OtherDegree>> pieces;
    pieces.reserve(this->polys.size() * other.polys.size());
    for (const StartingPolynomial<Degree>& mine : this->polys)
    {
      for (const StartingPolynomial<OtherDegree>& theirs : other.polys)
      {
        pieces.push_back({ std::max(mine.start, theirs.start), mine.p * theirs.p });
      }
    }
    PPolynomial<Degree + OtherDegree> result;
    result.set(std::move(pieces));
    return result;
  }

  /** The average of the function over [x - r, x + r], one degree higher. */
  PPolynomial<Degree + 1> movingAverage(double r) const
  {
    std::vector<StartingPolynomial<Degree + 1>> pieces;
    pieces.reserve(2 * this->polys.size());
    for (const StartingPolynomial<Degree>& piece : this->polys)
    {
      // The piece's contribution integrated from its own start.
      Polynomial<Degree + 1> primitive = piece.p.antiderivative();
      primitive.coefficients[0] = -primitive(piece.start);
      pieces.push_back({ piece.start - r, primitive.shift(-r) });
      pieces.push_back({ piece.start + r, -primitive.shift(r) });
    }
    PPolynomial<Degree + 1> result;
    result.set(std::move(pieces));
    return result /= 2 * r;
  }
};

/**
 * The quadratic B-spline, the reconstruction function: the unit box averaged
 * twice over a radius of 0.5. Its support is [-1.5, 1.5], its value at 0 is
 * 0.75 and its integral 1.
 */
inline PPolynomial<2> QuadraticBSpline()
{
  Polynomial<0> one;
  one.coefficients[0] = 1;
  PPolynomial<0> box;
  box.set({ { -0.5, one }, { 0.5, -one } });
  return box.movingAverage(0.5).movingAverage(0.5);
}
}

#endif
