// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jobqueue.h"

#include "commands.h"

using namespace Orva;

namespace OrvaMqtt {

bool JobQueue::add(const Job &job)
{
    if (job.kind == Job::Save)
        moveSaveToEnd();
    if (!m_jobs.isEmpty() && m_jobs.last().kind == job.kind) {
        merge(&m_jobs.last().changes, job.changes);
        return true;
    }
    if (m_jobs.size() >= maxJobs)
        return false;
    m_jobs.append(job);
    return true;
}

// The waiting saves go; the save being added takes their place at the end.
void JobQueue::moveSaveToEnd()
{
    QList<Job> jobs;
    for (const Job &job : std::as_const(m_jobs)) {
        if (job.kind == Job::Save)
            continue;
        if (!jobs.isEmpty() && jobs.last().kind == job.kind)
            merge(&jobs.last().changes, job.changes);
        else
            jobs.append(job);
    }
    m_jobs = jobs;
}

Config JobQueue::expectedAfter(const Config &current) const
{
    Config config = current;
    for (const Job &job : m_jobs)
        apply(job.changes, &config);
    return config;
}

} // namespace OrvaMqtt
