# bash completion for qzlayout                               -*- shell-script -*-
#
# Completes qzlayout's commands, its options (the words of its option
# table, which a unit test compares with this list), layout files after
# plan and apply, and group numbers after --group.

_qzlayout_commands="show plan apply"
_qzlayout_options="--group -cg --json -j --yes -y --wait --help -h --version -V"

_qzlayout() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    case $prev in
        --group|-cg)
            local groups
            groups=$(qzstat 2>/dev/null | sed -n 's/^ *"group_id": \([0-9]*\),$/\1/p')
            mapfile -t COMPREPLY < <(compgen -W "$groups" -- "$cur")
            return
            ;;
        plan|apply)
            mapfile -t COMPREPLY < <(compgen -f -X '!*.json' -- "$cur"; compgen -d -- "$cur")
            return
            ;;
    esac
    local word command=""
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in show|plan|apply) command=$word ;; esac
    done
    if [[ $cur == -* || -n $command ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$_qzlayout_options" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -W "$_qzlayout_commands $_qzlayout_options" -- "$cur")
    fi
}
complete -F _qzlayout qzlayout
