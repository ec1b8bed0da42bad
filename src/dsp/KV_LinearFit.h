#pragma once

#include <armadillo>

// Least-squares line y = slope * x + intercept through values at fixed
// positions, evaluated back at those positions. The positions are set once
// (setX, through init); each fit takes new values.
//
// With uniformPoints > 0 the line is fitted not on the given points but on that
// many evenly spaced points over the range of x, with y resampled there by
// linear interpolation, so every part of the range weighs the same however
// densely the given points lie in it.
//
// setX allocates; fit_and_predict and predict allocate nothing once the output
// holds as many values as there are positions.
class KV_LinearFit
{
public:
    KV_LinearFit();

    // Stores uniformPoints; with a non-empty x also takes the positions and,
    // with a non-empty y, makes a first fit.
    void init (const arma::vec& x, const arma::vec& y, unsigned long long uniformPoints);

    void setX (const arma::vec& x);
    void prepare_x_core (const arma::vec& u);
    void calculate_parameters_core (const arma::vec& v);

    // y holds one value per position; out receives the line at every position,
    // in the caller's order.
    void fit_and_predict (const arma::vec& y, arma::vec& out);
    void predict (arma::vec& out) const;

    double getSlope() const noexcept { return line_slope; }
    double getYIntercept() const noexcept { return line_intercept; }
    void checkInitialization() const noexcept {}

    // Prints two fixed cases and their results to standard output.
    void test();

    const arma::vec& getFitX() const noexcept { return x_fit; }
    const arma::vec& getFitY() const noexcept { return y_fit; }
    double getSsXX() const noexcept { return ss_xx; }
    unsigned long long getUniformPoints() const noexcept { return uniform_points; }
    bool isInitialized() const noexcept { return initialized; }

private:
    arma::vec x_fit;
    double sum_x = 0.0;
    double sum_y = 0.0;
    double sum_xy = 0.0;
    double sum_xx = 0.0;
    unsigned long long num_fit = 0;
    double mean_x = 0.0;
    double mean_y = 0.0;
    double ss_xx = 0.0;
    double line_slope;
    double line_intercept;
    unsigned long long uniform_points = 0;
    arma::vec x_input;
    arma::vec y_fit;
    arma::Col<arma::u64> order;
    arma::vec x_sorted;
    bool x_has_nan = false; // the positions hold a NaN: fits refuse to run
    arma::vec y_sorted;
    bool initialized = false;
};
