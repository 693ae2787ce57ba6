#ifndef LORANDIX_POISSON_POLYNOMIAL_H
#define LORANDIX_POISSON_POLYNOMIAL_H

/**
 * Polynomial<Degree>: a0 + a1 x + ... + aDegree x^Degree with double
 * coefficients, the building block of the piecewise polynomials that make up
 * the B-spline basis of the reconstruction.
 */

#include <algorithm>

namespace poisson
{
template <int Degree>
class Polynomial
{
public:
  double coefficients[Degree + 1] = {};

  Polynomial() = default;

  /** A polynomial of lower degree, its missing higher coefficients 0. */
  template <int OtherDegree>
  Polynomial(const Polynomial<OtherDegree>& other)
  {
    static_assert(OtherDegree <= Degree, "a polynomial only widens to a higher degree");
    std::copy(other.coefficients, other.coefficients + OtherDegree + 1, this->coefficients);
  }

  double operator()(double x) const
  {
    double value = 0;
    for (int k = Degree; k >= 0; --k)
    {
      value = value * x + this->coefficients[k];
    }
    return value;
  }

  /** The antiderivative whose constant term is 0. */
  Polynomial<Degree + 1> antiderivative() const
  {
    Polynomial<Degree + 1> result;
    for (int k = 0; k <= Degree; ++k)
    {
      result.coefficients[k + 1] = this->coefficients[k] / (k + 1);
    }
    return result;
  }

  Polynomial<Degree - 1> derivative() const
  {
    Polynomial<Degree - 1> result;
    for (int k = 1; k <= Degree; ++k)
    {
      result.coefficients[k - 1] = this->coefficients[k] * k;
    }
    return result;
  }

  /** Integral from a to b. */
  double integral(double a, double b) const
  {
    const Polynomial<Degree + 1> primitive = this->antiderivative();
    return primitive(b) - primitive(a);
  }

  Polynomial& operator+=(const Polynomial& other)
  {
    for (int k = 0; k <= Degree; ++k)
    {
      this->coefficients[k] += other.coefficients[k];
    }
    return *this;
  }

  Polynomial& operator*=(double s)
  {
    for (double& c : this->coefficients)
    {
      c *= s;
    }
    return *this;
  }

  Polynomial& operator/=(double s)
  {
    for (double& c : this->coefficients)
    {
      c /= s;
    }
    return *this;
  }

  Polynomial operator-() const
  {
    Polynomial result(*this);
    result *= -1.0;
    return result;
  }

  template <int OtherDegree>
  Polynomial<Degree + OtherDegree> operator*(const Polynomial<OtherDegree>& other) const
  {
    Polynomial<Degree + OtherDegree> result;
    for (int i = 0; i <= Degree; ++i)
    {
      for (int j = 0; j <= OtherDegree; ++j)
      {
        result.coefficients[i + j] += this->coefficients[i] * other.coefficients[j];
      }
    }
    return result;
  }

  /** The polynomial x -> p(x / s). */
  Polynomial scale(double s) const
  {
    Polynomial result(*this);
    double factor = 1;
    for (int k = 0; k <= Degree; ++k)
    {
      result.coefficients[k] *= factor;
      factor /= s;
    }
    return result;
  }

  /** The polynomial x -> p(x - t). */
  Polynomial shift(double t) const
  {
    Polynomial result;
    for (int k = 0; k <= Degree; ++k)
    {
      // (x - t)^k = sum over j of C(k, j) x^j (-t)^(k - j)
      double binomial = 1;
      for (int j = k; j >= 0; --j)
      {
        result.coefficients[j] += this->coefficients[k] * binomial;
        binomial *= -t * j / (k - j + 1);
      }
    }
    return result;
  }
};
}

#endif
