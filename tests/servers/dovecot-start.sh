#!/usr/bin/env bash
# Starts a private Dovecot for the IMAP tests, entirely inside DIR, and waits
# until it accepts connections. Stop it with dovecot-stop.sh DIR.
#
#   dovecot-start.sh DIR IMAP_PORT IMAPS_PORT [CAPABILITY]
#
# DIR must hold the certificates of make-test-ca.sh in DIR/certs. Both ports
# listen on 127.0.0.1 to 127.0.0.5. Each address serves its own certificate
# for the verification tests: .1 and .2 a good one, .3 one for the wrong name,
# .4 an expired one, .5 one from an unknown authority. CAPABILITY, when given,
# replaces the advertised capability list (to take MOVE, UIDPLUS or CONDSTORE
# away). Users (password "secret" unless noted) are in DIR/users:
# alice, bob, and carol, whose password is pa"ss\word; DOVECOT_EXTRA_USERS in
# the environment adds passwd-file lines of its own.
#
# With LMTP_PORT set in the environment, Dovecot also takes mail over LMTP on
# 127.0.0.1:LMTP_PORT for these users (any domain), as a mail server's
# delivery agent would hand it over.
#
# Dovecot is started as root, so it drops to its own users: the login
# processes run as dovenull, the mail processes as dovecot, which owns the mail.
set -euo pipefail
dir=${1:?usage: dovecot-start.sh DIR IMAP_PORT IMAPS_PORT [CAPABILITY]}
imap_port=${2:?}
imaps_port=${3:?}
capability=${4:-}
dir=$(cd "$dir" && pwd)

# The mail processes run as dovecot and must reach their folders through DIR.
chmod 0755 "$dir"
mkdir -p "$dir/run" "$dir/state" "$dir/mail"
chown dovecot:dovecot "$dir/mail"
chmod 0700 "$dir/mail"

dovecot_uid=$(id -u dovecot)
{
  printf 'alice:{PLAIN}secret::::::\n'
  printf 'bob:{PLAIN}secret::::::\n'
  printf '%s\n' 'carol:{PLAIN}pa"ss\word::::::'
  # More passwd-file lines, one a line (logins such as "laptop!ann@vnr.test").
  if [ -n "${DOVECOT_EXTRA_USERS:-}" ]; then printf '%s\n' "$DOVECOT_EXTRA_USERS"; fi
} > "$dir/users"
chmod 0644 "$dir/users"

addresses="127.0.0.1, 127.0.0.2, 127.0.0.3, 127.0.0.4, 127.0.0.5"
cat > "$dir/dovecot.conf" <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
info_log_path = $dir/dovecot.log
instance_name = tamsivane-test-$imap_port
protocols = imap
listen = 127.0.0.1
default_login_user = dovenull
default_internal_user = dovecot
first_valid_uid = $dovecot_uid
last_valid_uid = 0
mail_uid = dovecot
mail_gid = dovecot
mail_location = maildir:$dir/mail/%u:LAYOUT=fs
mail_home = $dir/mail/%u
auth_mechanisms = plain login
disable_plaintext_auth = yes
auth_username_chars =
auth_verbose = no
auth_failure_delay = 0
ssl = yes
ssl_min_protocol = TLSv1.2
ssl_cert = <$dir/certs/good.pem
ssl_key = <$dir/certs/good.key
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = static
  args = uid=dovecot gid=dovecot home=$dir/mail/%u
}
namespace inbox {
  inbox = yes
  separator = /
  mailbox Drafts {
    special_use = \\Drafts
    auto = create
  }
  mailbox Sent {
    special_use = \\Sent
    auto = create
  }
  mailbox Trash {
    special_use = \\Trash
    auto = create
  }
}
service imap-login {
  inet_listener imap {
    address = $addresses
    port = $imap_port
  }
  inet_listener imaps {
    address = $addresses
    port = $imaps_port
    ssl = yes
  }
  process_min_avail = 0
}
service anvil {
  chroot =
}
service stats {
  unix_listener stats-writer {
    mode = 0666
  }
}
local 127.0.0.3 {
  ssl_cert = <$dir/certs/wrongname.pem
  ssl_key = <$dir/certs/wrongname.key
}
local 127.0.0.4 {
  ssl_cert = <$dir/certs/expired.pem
  ssl_key = <$dir/certs/expired.key
}
local 127.0.0.5 {
  ssl_cert = <$dir/certs/unknown.pem
  ssl_key = <$dir/certs/unknown.key
}
CONF
if [ -n "${LMTP_PORT:-}" ]; then
  sed -i 's/^protocols = imap$/protocols = imap lmtp/' "$dir/dovecot.conf"
  cat >> "$dir/dovecot.conf" <<CONF
postmaster_address = postmaster@example.test
service lmtp {
  inet_listener lmtp {
    address = 127.0.0.1
    port = $LMTP_PORT
  }
}
protocol lmtp {
  auth_username_format = %Ln
}
CONF
fi
if [ -n "$capability" ]; then
  printf 'protocol imap {\n  imap_capability = %s\n}\n' "$capability" >> "$dir/dovecot.conf"
fi

/usr/sbin/dovecot -c "$dir/dovecot.conf"

# Ready when the plain port greets.
for _ in $(seq 1 100); do
  if exec 3<>"/dev/tcp/127.0.0.1/$imap_port" 2>/dev/null; then
    exec 3>&- 3<&-
    exit 0
  fi
  sleep 0.05
done
echo "dovecot-start.sh: Dovecot didn't start; its log:" >&2
cat "$dir/dovecot.log" >&2 || true
exit 1
