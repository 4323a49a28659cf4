#include "RT_LSTM.h"
