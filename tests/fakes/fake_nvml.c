/* A stand-in for libnvidia-ml.so.1 with the four calls the program makes. The test that loads it
   sets what each call answers and reads how often NVML was shut down. */

typedef struct nvmlDevice_st* nvmlDevice_t;

static int init_answer, device_answer, temperature_answer;
static unsigned temperature;
static int initialised, shutdowns;
static struct nvmlDevice_st* const kDevice = (struct nvmlDevice_st*)&temperature;

enum { kSuccess = 0, kInvalidArgument = 2, kUninitialized = 1 };

void fake_nvml_configure(int init, int device, int reading, unsigned celsius) {
  init_answer = init;
  device_answer = device;
  temperature_answer = reading;
  temperature = celsius;
  initialised = 0;
  shutdowns = 0;
}

int fake_nvml_shutdowns(void) {
  return shutdowns;
}

int nvmlInit_v2(void) {
  if (init_answer == kSuccess) initialised = 1;
  return init_answer;
}

int nvmlShutdown(void) {
  ++shutdowns;
  if (!initialised) return kUninitialized;
  initialised = 0;
  return kSuccess;
}

int nvmlDeviceGetHandleByIndex_v2(unsigned index, nvmlDevice_t* device) {
  if (!initialised) return kUninitialized;
  if (device_answer != kSuccess) return device_answer;
  if (index != 0) return kInvalidArgument;
  *device = kDevice;
  return kSuccess;
}

/* Sensor 0 is NVML_TEMPERATURE_GPU. */
int nvmlDeviceGetTemperature(nvmlDevice_t device, int sensor, unsigned* celsius) {
  if (!initialised) return kUninitialized;
  if (device != kDevice || sensor != 0) return kInvalidArgument;
  if (temperature_answer != kSuccess) return temperature_answer;
  *celsius = temperature;
  return kSuccess;
}
