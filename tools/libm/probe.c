/* Results of the maths functions that ondulo calls, over the same inputs on
 * every host, to compare C libraries bit for bit.
 *
 *   probe write N FILE    evaluate each function on N inputs, write the bits
 *   probe compare A B     per function: how many results differ, and by how
 *                         many units in the last place at most
 *
 * The inputs come from a fixed generator over ranges like those of the
 * computation: phases up to +-100 rad, exponents up to +-50, the parts of
 * complex numbers up to +-1e3. */
#define _GNU_SOURCE
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { FUNCTIONS = 8 };
static const char* const names[FUNCTIONS] = {"sin", "cos", "sincos", "exp", "hypot", "atan2",
                                             "sqrt", "log10"};

static uint64_t state = 0x9e3779b97f4a7c15u;

/* Uniform in [lo, hi), from the top 53 bits of xorshift64*. */
static double uniform(double lo, double hi) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    const uint64_t r = (state * 0x2545f4914f6cdd1du) >> 11;
    return lo + (hi - lo) * ((double)r * 0x1.0p-53);
}

static double evaluate(int f, int* extra, double* second) {
    *extra = 0;
    switch (f) {
        case 0: return sin(uniform(-100.0, 100.0));
        case 1: return cos(uniform(-100.0, 100.0));
        case 2: {
            double s;
            double c;
            sincos(uniform(-100.0, 100.0), &s, &c);
            *extra = 1;
            *second = c;
            return s;
        }
        case 3: return exp(uniform(-50.0, 50.0));
        case 4: {
            const double x = uniform(-1e3, 1e3);
            return hypot(x, uniform(-1e3, 1e3));
        }
        case 5: {
            const double y = uniform(-1e3, 1e3);
            return atan2(y, uniform(-1e3, 1e3));
        }
        case 6: return sqrt(uniform(0.0, 1e6));
        default: return log10(uniform(1e-6, 1e6));
    }
}

static int write_results(long count, const char* path) {
    FILE* out = fopen(path, "wb");
    if (!out) {
        perror(path);
        return 2;
    }
    for (int f = 0; f < FUNCTIONS; ++f) {
        state = 0x9e3779b97f4a7c15u + (uint64_t)f;
        for (long i = 0; i < count; ++i) {
            int extra;
            double second = 0.0;
            double value = evaluate(f, &extra, &second);
            /* sincos counts its sine and cosine as two results */
            fwrite(&value, sizeof value, 1, out);
            if (extra) fwrite(&second, sizeof second, 1, out);
        }
    }
    return fclose(out) == 0 ? 0 : 2;
}

static long results_of(int f, long count) { return f == 2 ? 2 * count : count; }

static int compare(const char* path_a, const char* path_b) {
    FILE* a = fopen(path_a, "rb");
    FILE* b = fopen(path_b, "rb");
    if (!a || !b) {
        perror(!a ? path_a : path_b);
        return 2;
    }
    fseek(a, 0, SEEK_END);
    const long bytes = ftell(a);
    rewind(a);
    /* N inputs give 9N results: sincos counts twice */
    const long count = bytes / (long)sizeof(double) / (FUNCTIONS + 1);
    printf("%-7s %10s %10s %8s %7s\n", "", "results", "differ", "share", "max ulp");
    for (int f = 0; f < FUNCTIONS; ++f) {
        long differ = 0;
        long nan_sign = 0;
        uint64_t worst = 0;
        const long n = results_of(f, count);
        for (long i = 0; i < n; ++i) {
            double x;
            double y;
            if (fread(&x, sizeof x, 1, a) != 1 || fread(&y, sizeof y, 1, b) != 1) {
                fprintf(stderr, "short file\n");
                return 2;
            }
            uint64_t u;
            uint64_t v;
            memcpy(&u, &x, sizeof u);
            memcpy(&v, &y, sizeof v);
            if (u == v) continue;
            if (isnan(x) && isnan(y)) {
                ++nan_sign;
                continue;
            }
            ++differ;
            const uint64_t d = (u >> 63) != (v >> 63) ? UINT64_MAX : (u > v ? u - v : v - u);
            if (d > worst) worst = d;
        }
        printf("%-7s %10ld %10ld %7.3f%% %7llu", names[f], n, differ, 100.0 * (double)differ / (double)n,
               (unsigned long long)worst);
        if (nan_sign) printf("  (%ld NaNs with other bits)", nan_sign);
        printf("\n");
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "write") == 0) return write_results(atol(argv[2]), argv[3]);
    if (argc == 4 && strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3]);
    fprintf(stderr, "usage: probe write N FILE | probe compare A B\n");
    return 2;
}
