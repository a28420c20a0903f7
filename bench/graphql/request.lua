-- One GraphQL POST per request: the body and the bearer token come from the environment.
wrk.method = "POST"
wrk.body = os.getenv("KUV_BENCH_BODY")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer " .. os.getenv("KUV_BENCH_TOKEN")

local failures = 0

function response(status, headers, body)
  if status ~= 200 or string.find(body, '"errors"', 1, true) then
    failures = failures + 1
    if failures == 1 then io.stderr:write("unexpected answer: ", status, " ", string.sub(body, 1, 300), "\n") end
  end
end

-- Read by the driver: requests, errors, duration (us), mean and percentiles of latency (us).
function done(summary, latency, requests)
  local errors = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status +
                 summary.errors.timeout
  io.write(string.format("RESULT %d %d %d %.1f %d %d %d %d\n", summary.requests, errors, summary.duration,
                         latency.mean, latency:percentile(50), latency:percentile(90), latency:percentile(99),
                         latency.max))
end
